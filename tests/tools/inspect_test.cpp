/*
 * Runs the inspect commands inside the test process on publications that the tests write into
 * temporary folders, and compares exit status and printed text. A typical test builds a model,
 * writes it with WritePublication, then calls BuildContainer on the same model to learn the site
 * ids it must ask for, since the files are addressed by those numbers. The model therefore has to
 * be complete before both calls, or the ids may not fit the files. One test starts the built
 * program instead and holds its output against the in-process result, and another reads a book
 * through a local server.
 */
#include "inspect/inspect.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <sstream>

#include "publisher/corpus.h"
#include "publisher/qlxsource.h"
#include "publisher/writers.h"
#include "support/remote_server.h"
#include "support/test_support.h"

namespace {

using namespace publisher;

// The program is built beside the test programs: <build>/tools/inspect/.
std::string Program() {
  // Goes two folders up from the running test binary to reach the build folder. An unreadable link
  // or an absent program gives an empty string, which the caller takes as the sign to skip.
  std::error_code ec;
  auto self = std::filesystem::read_symlink("/proc/self/exe", ec);
  if (ec) return {};
  auto program = self.parent_path().parent_path() / "tools/inspect/quillarium-inspect";
  return std::filesystem::exists(program) ? program.string() : std::string();
}

// Holds the exit status and standard output only.
struct TResult {
  int code;
  std::string out;
};

// The error stream is collected apart and dropped, so a message that strays into standard output
// shows up as a mismatch in out.
TResult Inspect(std::vector<std::string> args) {
  std::ostringstream out, err;
  int code = inspect::Run(args, out, err);
  return {code, out.str()};
}

// Writes the demo book with one extra loose document and returns the book's own folder, without a
// trailing slash. EXPECT is used because the ASSERT macros return without a value and do not
// compile in a function that returns a string.
std::string WriteDemo() {
  std::string folder = quilltest::SubFolder("pub");
  TPublicationModel model = DemoPublication();
  TDocumentModel loose;
  loose.name = "lose.xml";
  loose.content = HBArray{'l', 'o', 's'};
  loose.loose = TLooseFile::ByName;
  model.books[0].documents.push_back(loose);
  EXPECT_TRUE(WritePublication(model, folder));
  return folder + "mainbook/mainbook";
}

TEST(Inspect, ListsDocumentsAndContents) {
  std::string book = WriteDemo();
  // Built without the loose document, which is enough here because its ids are used for the demo's
  // own documents.
  TContainerImage container = BuildContainer(DemoPublication().books[0]);

  TResult docs = Inspect({"docs", book});
  EXPECT_EQ(docs.code, 0);
  std::istringstream lines(docs.out);
  std::vector<std::string> rows;
  for (std::string line; std::getline(lines, line);) rows.push_back(line);
  // The rows are indexed below, so a wrong count has to end the test.
  ASSERT_EQ(rows.size(), 6u);
  // Id 0 is the nameless main book information. Its 37 bytes are "[MainBookInfo]" with line end
  // (16) and "Title=Demonstration" with line end (21).
  EXPECT_EQ(rows[0], "mainbook/mainbook\t0\t\t37\t0");
  // Id 0 takes the first row, so siteIds[1] stands in rows[2]. The name is printed as UTF-8, while
  // the size counts the stored bytes. The literal is split because the b after \x9C would be read
  // as another hex digit.
  EXPECT_EQ(rows[2], "mainbook/mainbook\t" + std::to_string(container.siteIds[1]) +
                         "\t\xC3\x9C"
                         "bersicht.xml\t27\t1");
  // The loose document comes last. It has no id in the container built above, so the row is
  // compared from its name onwards.
  EXPECT_EQ(rows[5].substr(rows[5].rfind("lose.xml")), "lose.xml\t3\t1");

  TResult toc = Inspect({"toc", book, "mainbook/mainbook"});
  EXPECT_EQ(toc.code, 0);
  // The first entry has id 29, which fits a record at offset 0 whose strings are empty: 23 fixed
  // bytes plus six terminating zeros. Level 0 and parent -1 mark a root entry.
  EXPECT_EQ(toc.out.substr(0, toc.out.find('\n')),
            "29\t0\t-1\t" + std::to_string(container.siteIds[0]) + "\tKapitel.xml\tEinleitung");
  EXPECT_EQ(std::count(toc.out.begin(), toc.out.end(), '\n'), 4);

  // The book is found by the last part of its key and in another letter case; the toc call above
  // gave the full key.
  TResult raw = Inspect({"raw", book, "MAINBOOK", std::to_string(container.siteIds[2])});
  EXPECT_EQ(raw.code, 0);
  EXPECT_EQ(raw.out, "Anhang mit Tabellen.\n");
}

TEST(Inspect, DocumentsAsDomAndText) {
  std::string folder = quilltest::SubFolder("qlxpub");
  TPublicationModel model = DemoPublication();
  TDocumentModel page;
  page.name = "seite.qlx";
  // The source text is in single-byte characters, \xFC and \xDF, whereas the dom and text commands
  // are expected to print two UTF-8 bytes for each.
  page.content = QLXFromSource(
      "<FILE><P ALIGN=\"left\">Gr\xFC\xDF"
      "e <B>fett</B></P><P>zwei</P></FILE>",
      vocDocument);
  model.books[0].documents.push_back(page);
  ASSERT_TRUE(WritePublication(model, folder));
  std::string book = folder + "mainbook/mainbook";
  // The page was appended last, so its id is the last one.
  int32_t siteId = BuildContainer(model.books[0]).siteIds.back();

  TResult dom = Inspect({"dom", book, "mainbook", std::to_string(siteId)});
  EXPECT_EQ(dom.code, 0);
  // Each level indents by two spaces, elements show their attributes, and text is quoted. The
  // quotes make the blank before B visible, which would otherwise be lost to the eye.
  EXPECT_EQ(dom.out,
            "FILE\n"
            "  P ALIGN=\"left\"\n"
            "    \"Gr\xC3\xBC\xC3\x9F"
            "e \"\n"
            "    B\n"
            "      \"fett\"\n"
            "  P\n"
            "    \"zwei\"\n");
  TResult text = Inspect({"text", book, "mainbook", std::to_string(siteId)});
  EXPECT_EQ(text.code, 0);
  EXPECT_NE(text.out.find("Gr\xC3\xBC\xC3\x9F"
                          "e fett"),
            std::string::npos)
      << text.out;

  // A plain-text document is no QLX document.
  TContainerImage container = BuildContainer(DemoPublication().books[0]);
  EXPECT_EQ(Inspect({"dom", book, "mainbook", std::to_string(container.siteIds[2])}).code, 1);
}

// Status 2 stands for a command line that cannot be understood: an unknown command, a missing or
// surplus argument, or an id that is no number. Status 1 stands for a proper request that finds
// nothing, such as an absent book or document id.
TEST(Inspect, ExitStatus) {
  std::string book = WriteDemo();
  std::string empty = quilltest::SubFolder("empty");
  struct {
    std::vector<std::string> args;
    int code;
  } cases[] = {
      {{}, 2},
      {{"docs"}, 2},
      {{"bogus", book}, 2},
      {{"raw", book, "mainbook"}, 2},
      {{"raw", book, "mainbook", "x1"}, 2},
      {{"toc", book, "mainbook", "extra"}, 2},
      {{"text", book, "mainbook"}, 2},
      {{"dom", book, "mainbook", "x"}, 2},
      {{"books", book}, 1},
      {{"books", book, "x"}, 2},
      {{"docs", book, "otherbook"}, 1},
      {{"docs", empty}, 1},
      {{"toc", empty}, 1},
      {{"docs", quilltest::TestFolder() + "missing"}, 1},
      {{"raw", book, "mainbook", "3"}, 1},
      {{"raw", book, "mainbook", "0"}, 0},
      {{"--help"}, 0},
  };
  for (const auto& c : cases) {
    // Joins the arguments so that a failing row of the table can be told from the others.
    std::string text;
    for (const auto& a : c.args) text += a + " ";
    EXPECT_EQ(Inspect(c.args).code, c.code) << text;
  }
}

TEST(Inspect, TheProgramPrintsWhatTheReadersSee) {
  std::string program = Program();
  if (program.empty()) GTEST_SKIP() << "quillarium-inspect is not built";
  std::string book = WriteDemo();
  // No expected status is -1, so a first run that leaves the code unset fails.
  int code = -1;
  std::string out = quilltest::RunCommand(program + " docs " + book, &code);
  EXPECT_EQ(code, 0);
  // The in-process result is the reference, which ties the other tests of this kind to the real
  // program.
  EXPECT_EQ(out, Inspect({"docs", book}).out);
  out = quilltest::RunCommand(program + " raw " + book + " mainbook 0", &code);
  EXPECT_EQ(code, 0);
  EXPECT_EQ(out, "[MainBookInfo]\r\nTitle=Demonstration\r\n");
  // The missing book argument is a usage error; its message is kept out of the test log.
  quilltest::RunCommand(program + " toc 2>/dev/null", &code);
  EXPECT_EQ(code, 2);
}

TEST(Inspect, BooksOfAProgramFolder) {
  // Each book gets a document of the same name, a.xml, so that a read from the wrong book is not
  // hidden by a failed name lookup.
  auto book = [](const std::string& key, const std::string& folder, const std::string& base,
                 const std::string& config) {
    TBookModel model;
    model.key = key;
    model.folder = folder;
    model.base = base;
    model.title = base;
    model.config = config;
    TDocumentModel document;
    document.name = "a.xml";
    document.content = {'a'};
    model.documents = {document};
    return model;
  };
  TPublicationModel model;
  model.productConfig = "[Quillarium]\r\n";
  // The second book's config has no Version and is listed with 0, and neither of the first two has
  // a Mode, which is listed as replacebook. The update's key in the model is "update", but it is
  // listed under mainbook/mainbook, and that key also fills the title column because its config
  // has no Title.
  model.books = {book("mainbook/mainbook", "mainbook", "mainbook",
                      "[Book]\r\nTitle=Haupt\r\nVersion=4\r\n[SubBooks]\r\n3=extra\r\n"),
                 book("mainbook/extra/extra", "mainbook/extra", "extra", "[Book]\r\nTitle=Extra\r\n"),
                 book("update", "Update", "mainbook", "[Book]\r\nMode=replacefile\r\nVersion=5\r\n")};
  // Different content shows which of the two a.xml documents was read.
  model.books[2].documents[0].content = {'u'};
  const std::string folder = quilltest::SubFolder("program");
  ASSERT_TRUE(WritePublication(model, folder));
  TResult result = Inspect({"books", folder});
  EXPECT_EQ(result.code, 0);
  EXPECT_EQ(result.out, "mainbook/mainbook\t" + folder + "mainbook/\treplacebook\t4\tHaupt\n" +
                            "mainbook/extra/extra\t" + folder + "mainbook/extra/\treplacebook\t0\tExtra\n" +
                            "mainbook/mainbook\t" + folder + "Update/\treplacefile\t5\tmainbook/mainbook\n");

  // Documents read through the book set: the update's a.xml for the main book's.
  const int32_t siteId = BuildContainer(model.books[0]).siteIds[0];
  // The reads below ask for one number, so the main book and its update must give a.xml the same
  // id; otherwise the update's text could not stand in for the main book's.
  ASSERT_EQ(siteId, BuildContainer(model.books[2]).siteIds[0]);
  EXPECT_EQ(Inspect({"raw", folder, "mainbook/mainbook", std::to_string(siteId)}).out, "u");
  const int32_t extraId = BuildContainer(model.books[1]).siteIds[0];
  EXPECT_EQ(Inspect({"raw", folder, "mainbook/extra/extra", std::to_string(extraId)}).out, "a");
  EXPECT_EQ(Inspect({"raw", folder, "mainbook/mainbook", "999"}).code, 1);
  // By page URL.
  EXPECT_EQ(Inspect({"raw", folder, "mainbook/mainbook/a.xml#s1?q=x"}).out, "u");
  // A page URL replaces the separate book and id arguments: the last part names the document and
  // the rest is the book key.
  EXPECT_EQ(Inspect({"raw", folder, "mainbook/extra/extra/a.xml"}).out, "a");
  EXPECT_EQ(Inspect({"raw", folder, "mainbook/mainbook/b.xml"}).code, 1);
  // Without a slash the argument cannot be split into book and page, so this is a usage error (2),
  // unlike the absent b.xml above, which is a well-formed request (1).
  EXPECT_EQ(Inspect({"raw", folder, "nourl"}).code, 2);
}

}  // namespace

namespace {

// A program folder whose main book lives on a server: its documents read as the same
// publication's read locally.
TEST(Inspect, DocumentsOfAMainBookOnAServer) {
  const std::string served = quilltest::SubFolder("served");
  TPublicationModel model = DemoPublication();
  TDocumentModel page;
  page.name = "seite.qlx";
  page.content = QLXFromSource(
      "<FILE><P>Gr\xFC\xDF"
      "e vom <B>Server</B></P></FILE>",
      vocDocument);
  model.books[0].documents.push_back(page);
  model.books[0].folder = "mainbook";  // as a program folder holds it
  ASSERT_TRUE(WritePublication(model, served));
  // The server object must live until the last Inspect call, as the client folder holds no book
  // files of its own.
  quilltest::TRemoteTestServer server(served, {{"mainbook/mainbook", "mainbook\\mainbook"}});
  const std::string program = quilltest::SubFolder("client");
  // The port is known only once the server runs, so the client's configuration is written after
  // it.
  quilltest::WriteFile(program + "Quillarium.cfg",
                       "[mainbook]\r\nServer=127.0.0.1\r\nPort=" + std::to_string(server.TcpPort()) + "\r\n");
  const std::vector<int32_t> siteIds = BuildContainer(model.books[0]).siteIds;
  for (const char* command : {"raw", "text", "dom"}) {
    // The first id is a plain text and the last is the QLX page, so dom is compared for a document
    // it refuses as well as for one it can show.
    for (int32_t siteId : {siteIds.front(), siteIds.back()}) {
      SCOPED_TRACE(std::string(command) + " " + std::to_string(siteId));
      // The same files are opened directly, and this local result is the measure for the remote
      // one.
      TResult local = Inspect({command, served + "mainbook", "mainbook", std::to_string(siteId)});
      TResult remote = Inspect({command, program, "mainbook/mainbook", std::to_string(siteId)});
      EXPECT_EQ(remote.code, local.code);
      EXPECT_EQ(remote.out, local.out);
    }
  }
  // Equal results could both be empty, so the text itself is checked once.
  EXPECT_NE(Inspect({"text", program, "mainbook/mainbook", std::to_string(siteIds.back())}).out.find("vom Server"),
            std::string::npos);
}

}  // namespace

namespace {

// A book searched by phonetic codes (NST): the query's codes are checked against the
// document's words turned into codes, as the search box checks them.
TEST(Inspect, SearchesPhoneticCodesAsTheSearchBoxDoes) {
  TPublicationModel model;
  model.productConfig = "[Quillarium]\r\n";
  // Schule is spelled schele by its code, Tute tete.
  model.rules.phonetic = {{"sch", "S"}, {"ch", "X"}, {"e", "A"}, {"l", "L"}, {"u", "A"}, {"t", "T"}};
  // In the rules above, u and e share the class A and both come out as e, so Schule gives
  // sch-e-l-e and Tute gives t-e-t-e.
  TBookModel book = SingleDocumentBook("mainbook/mainbook", "mainbook", "mainbook");
  book.config = "[Search]\r\nNST=1\r\n";
  book.documents[0].content = CorpusQLX("Die Schule und die Tute");
  const int32_t siteId = BuildContainer(book).siteIds[0];
  TSearchIndexModel index;
  index.name = "qlidx";
  // The index holds the codes, not the words as written, so the hit must be confirmed by turning
  // the document's words into codes too.
  for (const char* code : {"schele", "tete"}) index.keys.push_back({code, "", false, {{siteId, 1}}});
  book.searchIndexes = {index};
  model.books = {book};
  const std::string folder = quilltest::SubFolder("program");
  ASSERT_TRUE(WritePublication(model, folder));

  TResult result = Inspect({"search", folder, "schele NAHE tete"});
  EXPECT_EQ(result.code, 0);
  // Searching backwards from position 0 can match only at the start, so this tests the beginning
  // of the output and leaves the rest of the line open.
  EXPECT_EQ(result.out.rfind("hit\tmainbook/mainbook/" + std::to_string(siteId) + "\t", 0), 0u) << result.out;
  // The order of the pair still counts.
  EXPECT_EQ(Inspect({"search", folder, "tete NAHE schele"}).code, 1);
}

}  // namespace
